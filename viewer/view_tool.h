// The run of capture-view: serve the page and get frames until End, Ctrl-C, or the server goes.
#ifndef CAPTURE_VIEWER_VIEW_TOOL_H
#define CAPTURE_VIEWER_VIEW_TOOL_H

int RunViewTool(int argc, const char *const *argv);

#endif
