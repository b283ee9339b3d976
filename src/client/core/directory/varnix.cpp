#include "varnix.h"
