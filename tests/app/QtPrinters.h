#pragma once

#include "PvlPrinters.h"
#include <QByteArray>
#include <QString>

#include <ostream>
