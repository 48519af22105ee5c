// Qt outside a ui/ folder.
#  include <QtCore/QString>
#include "core/list.h"
#include <QImage>
