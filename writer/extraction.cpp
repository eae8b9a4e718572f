#include "writer/extraction.h"
