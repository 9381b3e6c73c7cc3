nirgends + 1
