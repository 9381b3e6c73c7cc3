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
  if (FIndexedRoutines != Routines.size() || FRoutineIndex.size() > Routines.size()) {
    FRoutineIndex.clear();
    for (size_t i = 0; i < Routines.size(); ++i)
      FRoutineIndex.emplace(ZpsLowerName(Routines[i]->Name), static_cast<int32_t>(i));
    FIndexedRoutines = Routines.size();
  }
  auto it = FRoutineIndex.find(ZpsLowerName(name));
  return it == FRoutineIndex.end() ? -1 : it->second;
}
