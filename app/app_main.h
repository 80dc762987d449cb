// The app program's entry routine, called by the host once its window and channels exist.
#pragma once

class QWidget;

namespace tolvane {
// Puts the app's root widget into the host's view.
void appMain(QWidget *engineView);
} // namespace tolvane
