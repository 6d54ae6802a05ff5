// The plinket program.

#include "shell/RunApplication.h"

int main(int argc, char *argv[])
{
    return plinket::runApplication(argc, argv);
}
