// Headers read by every file of a library with a QML module, above all by the C++ that the QML
// compiler makes of each QML file, compiled once per library.
#pragma once

#include "AppPch.h"

#include <QtQml/qjsprimitivevalue.h>
#include <QtQml/qjsvalue.h>
#include <QtQml/qqmlcomponent.h>
#include <QtQml/qqmlcontext.h>
#include <QtQml/qqmlengine.h>
#include <QtQml/qqmlprivate.h>
