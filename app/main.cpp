/*
 * Entry point: startup and the exit code are left entirely to run_startup.
 */
#include "app/startup.h"

int main(int argc, char** argv)
{
    return run_startup(argc, argv);
}
