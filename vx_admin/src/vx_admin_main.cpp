// vx_admin_main.cpp - the program's entry point; everything else is admin_main's.

#include "admin.h"

int main(int argc, char **argv)
{
    return admin_main(argc, argv);
}
