#include "web/StringCtrl.h"
