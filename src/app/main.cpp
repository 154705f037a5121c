#include "app/ParvelDesktopParts.h"
#include "app/ParvelMain.h"

int main(int argc, char** argv) {
    return parvel::parvelMain(argc, argv, parvel::parvelDesktopParts());
}
