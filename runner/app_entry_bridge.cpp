// Intentionally small until the host window lands: the runner library needs one source.
namespace tolvane::runner {
}
