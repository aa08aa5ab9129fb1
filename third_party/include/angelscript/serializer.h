// The add-on's header by the name our sources use.
#include "../../angelscript/add_on/serializer/serializer.h"
