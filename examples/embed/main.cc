// embed: a small application with a TkxSorvelU on its form. It points the
// component at the table named on the command line, packs it, and prints
// the engine's result. Built against an installed kxSorvel:
//
//   cmake -S examples/embed -B build-embed -DCMAKE_PREFIX_PATH=/usr/local
//   cmake --build build-embed && build-embed/embed /data/CUST.DBF
#include <cstdio>
#include <string>

#include "component/kx_sorvel.h"
#include "engine/real/real_engine.h"
#include "platform/choice/backend_choice.h"
#include "platform/data/db_tables.h"
#include "platform/forms.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: embed TABLE\n");
    return 2;
  }
  kx::UseRealEngine();        // the storage engine behind the Dbi* calls
  kx::UseHeadlessBackend();   // no windows: this example runs anywhere

  std::string path = argv[1];
  auto slash = path.find_last_of('/');
  kx::TForm form(nullptr);  // the form owns what is put on it
  auto* table = new kx::TTable(&form);
  table->DatabaseName = slash == std::string::npos ? "." : path.substr(0, slash);
  table->TableName = slash == std::string::npos ? path : path.substr(slash + 1);
  auto* sorvel = new kx::TkxSorvelU(&form);
  sorvel->DataSet = table;
  sorvel->VisiMode = false;

  kx::DBIResult result = sorvel->QuickPack();
  std::printf("QuickPack: %u\n", static_cast<unsigned>(result));
  return result == 0 ? 0 : 1;
}
