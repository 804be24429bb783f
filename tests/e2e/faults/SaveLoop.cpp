// Saves the settings file the way the running program does, through a fresh
// PrefsFile for each save, so that a test can kill it at any moment of a save.
//   save_loop once SEED   saves the table of SEED once, prints how long the save
//                         took ("N us"); exit 0 when it was saved
//   save_loop loop        saves the new and the old table in turn until killed,
//                         printing "ready" before the first save and "saved"
//                         after each one that succeeded

#include "LargeTables.h"

#include <BindingTable.h>
#include <PrefsFile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<BindingTable> TableOf(uint32_t seed)
{
    auto table = std::make_unique<BindingTable>();
    auto texts = largetables::Texts(seed);
    for (int32 slot = 0; slot < kSlotCount; ++slot)
        table->Replace(slot, texts[size_t(slot)].c_str());
    return table;
}

status_t SaveOnce(BindingTable& table)
{
    PrefsFile* prefs = new PrefsFile();
    status_t status = prefs->Save(table);
    delete prefs;
    return status;
}

}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "once") == 0) {
        auto table = TableOf(uint32_t(std::strtoul(argv[2], nullptr, 10)));
        auto started = std::chrono::steady_clock::now();
        status_t status = SaveOnce(*table);
        auto took = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - started);
        std::printf("%lld us\n", static_cast<long long>(took.count()));
        return status == B_OK ? 0 : 1;
    }
    if (argc != 2 || std::strcmp(argv[1], "loop") != 0)
        return 2;
    auto newTable = TableOf(largetables::kNewSeed);
    auto oldTable = TableOf(largetables::kOldSeed);
    BindingTable* order[] = { newTable.get(), oldTable.get() };
    std::printf("ready\n");
    std::fflush(stdout);
    for (size_t round = 0;; ++round) {
        if (SaveOnce(*order[round % 2]) == B_OK) {
            std::printf("saved\n");
            std::fflush(stdout);
        }
    }
}
