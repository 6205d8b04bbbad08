// The one application object of the process.
#include "app/launcher_app.h"

namespace app {

LauncherApp theApp;

}  // namespace app
