#include "samplesites/SampleService.h"
