// The program's entry: the application object does the work.

#include "misc/BrevaluneApp.h"

int main(int argc, char* argv[])
{
    VOKA::VOKAApplication::main(argc, argv, new BrevaluneApp());
    return 0;
}
