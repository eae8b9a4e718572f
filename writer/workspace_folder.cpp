#include "writer/workspace_folder.h"
