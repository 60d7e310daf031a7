// The reader engine may use the sources but not the window.
#include "sources/Streams.h"
#include "main/Window.h"
