// The reader engine may use the sources but not the window.
#include "main/Window.h"
#include "sources/Streams.h"
