// The plinket program.

#include "app/shell/RunApplication.h"

int main(int argc, char *argv[])
{
    return plinket::runApplication(argc, argv);
}
