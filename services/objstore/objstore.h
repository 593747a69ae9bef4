// The object store run time: the persistent store on which the entity database, the occurrence
// model, the model files and the feature system keep their objects. This header is its door;
// the parts it includes are:
//   objstore_object.h     objects and words, the write barrier and marks, ownership, roots,
//                         handles, contexts, stubs, walks, dumps
//   objstore_class.h      the class tree, word kinds, class operations and properties,
//                         routines kept by name, class hooks, check registration
//   objstore_attr.h       attributes by key, value blocks, text records, referrers
//   objstore_set.h        object sets, ordered sets, id sets, int and object maps, hashes
//   objstore_service.h    event channels, named settings, check runs and findings
//   objstore_container.h  containers, units, stream and load callbacks, object streams and
//                         model-file reads and writes
//   objstore_setup.h      classes of the session records of the entity database
//   objstore_modelfile.h  model-file records, their headers and section directories, the list
//                         of loaded model files and their notices
// Errors are reported with the codes of facility 580000 (objstore_object.h) through
// report_error_code and unwind to the innermost guard.
#pragma once

#include "services/objstore/objstore_object.h"
#include "services/objstore/objstore_class.h"
#include "services/objstore/objstore_attr.h"
#include "services/objstore/objstore_set.h"
#include "services/objstore/objstore_service.h"
#include "services/objstore/objstore_container.h"
#include "services/objstore/objstore_setup.h"
#include "services/objstore/objstore_modelfile.h"
