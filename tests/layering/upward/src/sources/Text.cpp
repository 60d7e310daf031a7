// Toolkit-free code may not include Qt.
#include <QString>
