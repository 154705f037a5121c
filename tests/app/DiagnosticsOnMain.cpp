// `parvel` as a build with diagnostics on would be, for the end-to-end tests of a build without them.
#include "app/ParvelDesktopParts.h"
#include "app/ParvelMain.h"
#include "platform/ParvelBundleInformation.h"

int main(int argc, char** argv) {
    parvel::ParvelBundleInformation information = parvel::ParvelBundleInformation::main();
    information.setValue("ParvelDiagnosticsEnabled", true);
    parvel::ParvelBundleInformation::setMainForTesting(information);

    return parvel::parvelMain(argc, argv, parvel::parvelDesktopParts());
}
