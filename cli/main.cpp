// velmora-cli: the forecast without a window, for scripts and researchers.
#include "cli/runner.h"

int main(int argc, char** argv) { return VelmoraCliMain(argc, argv); }
