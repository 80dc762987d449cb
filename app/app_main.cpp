#include "app_main.h"

#include <QVBoxLayout>
#include <QWidget>

namespace tolvane {
void appMain(QWidget *engineView)
{
    Q_UNUSED(engineView);
}
} // namespace tolvane
