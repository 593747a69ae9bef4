// The start of the whole library, the top room: only the program, the tools and the tests include
// it. Each start runs the modules' initialisers of every room in their order, so that no room
// below has to call up into the rooms that it serves to start them.
#pragma once

// Runs, in this order and once for the run: the undo journal, the handle pages, the entity store,
// the checkpoint participants, the application module (which starts the store's run time), the
// entity-access modules, the occurrence model, the facet settings, the rule-text module, the
// model-file checks and the store settings; then registers entity_restored_hook with the store
// under its name, and makes the attachment table and the session context.
void library_init_all();

// Fills the tables through which the lower rooms call the rooms above them: the entity
// database's calls of the occurrence model, the model files, entity access, the application, the
// kernel interface, the display, the object database, the model nodes and the views
// (entitydb/room_links.h). library_init_all fills them first; a program, tool or test that uses
// the rooms without it fills them at its start.
void library_links_install();

// Starts what reading and writing model files needs of the library, once: the heap's messages,
// the machine formats, the file layer (names with forward slashes), the object store, the model
// files, the entity database with its working sets, and the display-property classes of the
// drawn kinds (points, lines, arcs, conics, piecewise curves, splines: their layer and colour).
void model_data_start();
