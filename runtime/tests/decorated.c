/* A DLL whose exports no binding label can name: names that are no C identifiers (given in
   decorated.def) and one export by ordinal only. The program decorated.f90 calls them through
   the module that tarvik writes from decorated.idl. */
int __stdcall ScaleImpl(int a, int b)
{
    return a * b;
}

int __stdcall VersionImpl(void)
{
    return 42;
}

int __stdcall ResetImpl(int value)
{
    return -value;
}

int __stdcall HiddenImpl(int value)
{
    return value + 1;
}
