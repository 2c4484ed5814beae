// qelprint, the reference host of the qelprt report library.
#include "Commands.h"

int main(int argc, char** argv) { return qelprint::Main(argc, argv); }
