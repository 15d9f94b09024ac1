// Process entry of every game program.
#include "cyc_mods.h"
#include "cyc_runner.h"

int main(int argc, char **argv)
{
    cyc_mods_install();
    int code = cyc_runner_main(argc, argv);
    cyc_diaglog_exit_code(code);
    return code;
}
