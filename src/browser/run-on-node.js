// Run as a script (`node aerocalc.js`): the program starts at once, on node's descriptors.
if (typeof require === 'function' && typeof module === 'object' && require.main === module) {
  createAerocalc();
}
