// The controller's side of the adapters' contexts: the engine builds the contexts themselves
// (src/download/EngineContext.cpp); the controller only chooses what the listers of a run read.

#include "app/CorvaneDlg.h"

ListerOptions CCorvaneDlg::CurrentListerOptions() {
    return engine_.CurrentListerOptions();
}
