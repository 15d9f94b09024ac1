// Linked into every game program that carries the game module: the runtime
// only holds a weak reference to the descriptor, so this reference is what
// pulls the module out of the game library.
struct CycGameModule;
CycGameModule *cyc_game_module_descriptor(void);

extern CycGameModule *(*const cyc_game_module_link)(void);
__attribute__((used)) CycGameModule *(*const cyc_game_module_link)(void) = cyc_game_module_descriptor;
