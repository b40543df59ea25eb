// The koravel executable: the update installer when started with
// "--install-update", otherwise the menu-bar application (one copy per bundle
// identifier). The services of the platform are put together in app/.

#include "app/linux_entry.h"

int main(int argc, char** argv) {
    return koravel::linuxMain(argc, argv);
}
