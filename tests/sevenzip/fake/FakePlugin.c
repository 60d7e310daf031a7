/* Exports CreateObject only: loads as a 7-Zip library but is no format library. */
int CreateObject(const void* clsid, const void* iid, void** out) {
  (void)clsid;
  (void)iid;
  *out = 0;
  return (int)0x80004001u;
}
