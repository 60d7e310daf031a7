/* A shared library without the 7-Zip exports. */
int NotSevenZip(void) { return 0; }
