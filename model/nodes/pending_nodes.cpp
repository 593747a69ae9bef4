// The model-node classes until the module that defines them is built.
#include "model/nodes/nodes.h"

class_id model_node_class() {
    return CLASS_NONE;
}
class_id expression_node_class() {
    return CLASS_NONE;
}
