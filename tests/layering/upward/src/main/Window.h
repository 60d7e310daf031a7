#pragma once
#include <QWidget>
#include "reader/Engine.h"
