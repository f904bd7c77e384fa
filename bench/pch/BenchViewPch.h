// Headers read by the benchmark programs that show views in a window, compiled once for all of them.
#pragma once

#include "BenchPch.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
