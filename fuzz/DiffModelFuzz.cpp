// Unified patches as git prints them, read into diff rows.
#include "FuzzInput.h"
#include "Models/DiffModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const corvane::DiffModel model(corvane::fuzz::text(data, size));
    return 0;
}
