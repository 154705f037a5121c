// `parvel` as a build with diagnostics on would be, for the end-to-end tests of a build without them.
#include "app/ParvelMain.h"
#include "app/PlaceholderMainContent.h"
#include "platform/ParvelBundleInformation.h"

int main(int argc, char** argv) {
    parvel::ParvelBundleInformation information = parvel::ParvelBundleInformation::main();
    information.setValue("ParvelDiagnosticsEnabled", true);
    parvel::ParvelBundleInformation::setMainForTesting(information);

    parvel::ParvelAppParts parts;
    parts.makeMainViewController = [] { return std::make_unique<parvel::PlaceholderMainContent>(); };
    return parvel::parvelMain(argc, argv, std::move(parts));
}
