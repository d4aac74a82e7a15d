// Keeps the library non-empty until its windows are added.
namespace ft {
int uiLibraryVersion()
{
    return 1;
}
} // namespace ft
