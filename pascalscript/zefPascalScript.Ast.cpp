#include "pascalscript/zefPascalScript.Ast.h"

TzpsRoutine::~TzpsRoutine() {
  for (TzpsParam& p : Params) p.Default.reset();
  Locals.clear();
  Body.reset();
}

int32_t TzpsRoutine::MinArgs() const {
  int32_t n = static_cast<int32_t>(Params.size());
  while (n > 0 && Params[static_cast<size_t>(n - 1)].Default) --n;
  return n;
}

TzpsProgram::~TzpsProgram() {
  // Nodes go before the types they point at.
  Main.reset();
  Routines.clear();
  Globals.clear();
  Consts.clear();
  Nodes.clear();
  Types.clear();
}

int32_t TzpsProgram::FindRoutine(std::u16string_view name) const {
  // Routines only grow while a program is built: index the new ones; anything else rebuilds.
  if (FIndexedRoutines > Routines.size()) {
    FRoutineIndex.clear();
    FIndexedRoutines = 0;
  }
  for (; FIndexedRoutines < Routines.size(); ++FIndexedRoutines)
    FRoutineIndex.emplace(ZpsLowerName(Routines[FIndexedRoutines]->Name),
                          static_cast<int32_t>(FIndexedRoutines));
  auto it = FRoutineIndex.find(ZpsLowerName(name));
  if (it == FRoutineIndex.end()) return -1;
  if (!ZpsSameName(Routines[static_cast<size_t>(it->second)]->Name, name)) {
    // The list was changed in place: fall back to a plain search.
    for (size_t i = 0; i < Routines.size(); ++i)
      if (ZpsSameName(Routines[i]->Name, name)) return static_cast<int32_t>(i);
    return -1;
  }
  return it->second;
}
