// Process entry of every game program.
#include "cyc_runner.h"

int main(int argc, char **argv)
{
    int code = cyc_runner_main(argc, argv);
    cyc_diaglog_exit_code(code);
    return code;
}
