[typeof 1, typeof 'a', typeof true, typeof null, typeof undefined, typeof {}, typeof [], typeof function () {}, typeof nirgends] + ''
