#include "app/ParvelMain.h"
#include "app/PlaceholderMainContent.h"

int main(int argc, char** argv) {
    parvel::ParvelAppParts parts;
    parts.makeMainViewController = [] { return std::make_unique<parvel::PlaceholderMainContent>(); };
    return parvel::parvelMain(argc, argv, std::move(parts));
}
