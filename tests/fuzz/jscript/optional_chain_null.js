var n = null; n?.x
