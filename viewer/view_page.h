// The page's files, built into the program from viewer/page/ so that nothing is fetched from
// elsewhere. The HTML holds {{token}} and {{mode}}, filled in as it is served.
#ifndef CAPTURE_VIEWER_VIEW_PAGE_H
#define CAPTURE_VIEWER_VIEW_PAGE_H

extern const char kViewHtml[];
extern const char kViewJs[];
extern const char kViewCss[];

#endif
