// Process entry of capture-view.
#include "view_tool.h"

#include <cstdio>

int main(int argc, char **argv)
{
    // Each line shows as it is printed, also in a pipe, so that a script can read the address.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return RunViewTool(argc - 1, argv + 1);
}
